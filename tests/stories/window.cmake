# Fixtures of the window program's tests (frontend/tests).
quib_story(window.z3 ${src}/window.inf 3)
quib_story(window.z5 ${src}/window.inf 5)
quib_story(window_spin.z5 ${src}/window_spin.inf 5)
# The screenshot's story (frontend/tests/screenshot.sh).
quib_story(window_screen.z5 ${src}/window_screen.inf 5)
