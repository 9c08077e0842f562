# Fixtures of the virtual machine tests: decoding and dispatch, calls,
# arithmetic, objects, properties and tables, and story memory.
foreach(v 3 5)
  quib_story(vm_arith.z${v} ${src}/vm_arith.inf ${v} FLAGS -~S)
endforeach()
foreach(v 3 5)
  quib_story(vm_dispatch.z${v} ${src}/vm_dispatch.inf ${v} FLAGS -~S)
endforeach()
foreach(v 3 5)
  quib_story(vm_calls.z${v} ${src}/vm_calls.inf ${v} FLAGS -~S)
endforeach()
foreach(v 3 5)
  quib_story(vm_objects.z${v} ${src}/vm_objects.inf ${v} FLAGS -~S)
endforeach()
