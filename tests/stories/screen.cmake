# Fixtures of the full-screen console's tests (tests/e2e/screen_*.sh).
quib_story(screen_upper.z5 ${src}/screen_upper.inf 5)
quib_story(screen_game.z5 ${src}/screen_game.inf 5)
quib_story(screen_timed.z5 ${src}/screen_timed.inf 5)
quib_story(screen_busy.z5 ${src}/screen_busy.inf 5)
quib_story(screen_whole.z5 ${src}/screen_whole.inf 5)
quib_story(screen_font3.z5 ${src}/screen_font3.inf 5)
quib_story(screen_mouse.z5 ${src}/screen_mouse.inf 5 BYTES 17 0x20)
quib_story(screen_size.z5 ${src}/screen_size.inf 5)
