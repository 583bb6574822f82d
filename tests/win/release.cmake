# The release: what scripts/release.sh and scripts/sign.sh do in the release workflow, run here
# on Linux (they use the cross toolchain, git and osslsigncode).

# Two clean clones of HEAD in different folders build the same bytes, and so does this tree
# (while it has no changes beside HEAD); the release goes to <build>/release.
add_test(NAME release_build_is_reproducible
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/release.sh ${CMAKE_BINARY_DIR}/release
          --same-as $<TARGET_FILE:pixelvista>)
set_tests_properties(release_build_is_reproducible PROPERTIES TIMEOUT 600)

add_test(NAME release_signature_verifies
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/sign_test.sh $<TARGET_FILE:pixelvista>)
