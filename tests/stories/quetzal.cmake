# Fixtures of the Quetzal tests: a save from deep inside a call chain.
foreach(v 3 5 8)
  quib_story(save_deep.z${v} ${src}/save_deep.inf ${v})
endforeach()
