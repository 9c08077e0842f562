# Fixtures of the input, tokeniser, save, transcript and command-record tests.
foreach(v 3 4 5)
  quib_story(input_read.z${v} ${src}/input_read.inf ${v})
endforeach()
quib_story(input_tokenise.z5 ${src}/input_tokenise.inf 5)
foreach(v 3 4 5)
  quib_story(save_game.z${v} ${src}/save_game.inf ${v})
endforeach()
quib_story(save_aux.z5 ${src}/save_aux.inf 5)
