# Fixtures of the virtual machine tests: decoding and dispatch, calls,
# arithmetic, objects, properties and tables, and story memory. Compiled
# without the compiler's run-time checks, so that the code is the plain
# instructions of the source.
foreach(name vm_arith vm_dispatch vm_calls vm_objects vm_props vm_dict)
  foreach(v 3 5)
    quib_story(${name}.z${v} ${src}/${name}.inf ${v} FLAGS -~S)
  endforeach()
endforeach()
foreach(name vm_high vm_loops vm_static vm_selfmod vm_selfmod_reset)
  foreach(v 3 5 8)
    quib_story(${name}.z${v} ${src}/${name}.inf ${v} FLAGS -~S)
  endforeach()
endforeach()
foreach(v 5 7 8)
  quib_story(vm_packed.z${v} ${src}/vm_packed.inf ${v} FLAGS -~S)
endforeach()
