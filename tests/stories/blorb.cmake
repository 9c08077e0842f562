# Blorb fixtures: blorb_game wrapped by the tool blorb (tests/tools), with
# the story as the first chunk after the resource index and as a later
# one, and a Blorb of resources with no story.
add_executable(blorb ${CMAKE_SOURCE_DIR}/tests/tools/blorb.cpp)

# quib_blorb(NAME MODE [STORY]): stories/NAME made by blorb MODE.
function(quib_blorb name mode)
  set(out ${QUIB_STORY_DIR}/${name})
  set(inputs)
  if(ARGC GREATER 2)
    set(inputs ${QUIB_STORY_DIR}/${ARGV2})
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND $<TARGET_FILE:blorb> ${mode} ${out} ${inputs}
    DEPENDS blorb ${inputs}
    COMMENT "Making Blorb ${name}" VERBATIM)
  string(MAKE_C_IDENTIFIER "story_${name}" target)
  add_custom_target(${target} DEPENDS ${out})
  set_property(GLOBAL APPEND PROPERTY QUIB_STORY_TARGETS ${target})
endfunction()

foreach(v 3 5 8)
  quib_story(blorb_game.z${v} ${src}/blorb_game.inf ${v})
  quib_blorb(blorb_first_z${v}.zblorb first blorb_game.z${v})
  quib_blorb(blorb_later_z${v}.zblorb later blorb_game.z${v})
endforeach()
quib_blorb(blorb_titled_z5.zblorb titled blorb_game.z5)
quib_blorb(resources.blorb resources)
