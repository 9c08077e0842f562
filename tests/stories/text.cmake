# Fixtures of the text codec, the output streams, the screen model and verify.
foreach(v 3 5)
  quib_story(text_codec.z${v} ${src}/text_codec.inf ${v})
  quib_story(text_alphabet.z${v} ${src}/text_alphabet.inf ${v})
endforeach()
foreach(v 1 2)
  quib_story(text_codec.z${v} ${src}/text_codec.inf 3 PATCH ${v})
endforeach()
quib_story(text_alphabet.z1 ${src}/text_alphabet.inf 3 PATCH 1)
