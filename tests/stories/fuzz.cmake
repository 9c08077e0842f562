# Fixtures of the fuzz harnesses: a restore of a given save file, and the
# replay of a given command file.
foreach(v 3 5)
  quib_story(fuzz_restore.z${v} ${src}/fuzz_restore.inf ${v})
  quib_story(fuzz_record.z${v} ${src}/fuzz_record.inf ${v})
endforeach()
