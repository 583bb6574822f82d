# The release: what scripts/release.sh and scripts/sign.sh do in the release workflow, run here
# on Linux (they use the cross toolchain, git and osslsigncode).

# Two clean clones of HEAD in different folders build the same bytes, and so does this tree
# (while it has no changes beside HEAD); the release goes to <build>/release, with the package
# manifests of a stand-in repository.
add_test(NAME release_build_is_reproducible
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/release.sh ${CMAKE_BINARY_DIR}/release
          --same-as $<TARGET_FILE:pixelvista> --repository pixelvista-project/pixelvista)
set_tests_properties(release_build_is_reproducible PROPERTIES TIMEOUT 600 FIXTURES_SETUP release)

# Those manifests, against winget's and Scoop's schemas and what they leave out. Debian's own
# Python, whose python3-jsonschema the validation uses, whatever python3 comes first on PATH.
find_program(PV_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME release_package_manifests
  COMMAND ${PV_DEBIAN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/package_manifests_test.py ${CMAKE_BINARY_DIR}/release)
set_tests_properties(release_package_manifests PROPERTIES FIXTURES_REQUIRED release SKIP_RETURN_CODE 77)

add_test(NAME release_signature_verifies
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/sign_test.sh $<TARGET_FILE:pixelvista>)
