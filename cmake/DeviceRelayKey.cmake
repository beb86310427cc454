# The key a plain (ws) device relay proves itself with. Such a relay is allowed only on this
# machine's loopback in a build that is not a release, which means the local back end: a key
# pair is made once in the build folder, the page gets its public half, and the local back end
# signs with the secret half (scripts/run and the end-to-end tests hand it the file). A relay
# reached over wss is checked by its certificate instead and needs no key.

set(ZORLAN_DEVICE_RELAY_KEY_DIR "${PROJECT_BINARY_DIR}/device-relay-key")
set(ZORLAN_DEVICE_RELAY_PROOF_KEY "")

set(zorlan_plain_relay OFF)
foreach(relay ZORLAN_DEVICE_RELAY_URL ZORLAN_DEVICE_RELAY_STAGING_URL)
  if("${${relay}}" MATCHES "^ws://")
    set(zorlan_plain_relay ON)
  endif()
endforeach()

if(zorlan_plain_relay AND NOT ZORLAN_BUILD_CHANNEL STREQUAL "prod")
  # Made once: later configures keep it, so a back end started earlier still matches.
  if(NOT EXISTS "${ZORLAN_DEVICE_RELAY_KEY_DIR}/relay.pub.der")
    find_program(ZORLAN_OPENSSL openssl REQUIRED)
    file(MAKE_DIRECTORY "${ZORLAN_DEVICE_RELAY_KEY_DIR}")
    execute_process(
      COMMAND "${ZORLAN_OPENSSL}" genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256
              -out "${ZORLAN_DEVICE_RELAY_KEY_DIR}/relay.key"
      RESULT_VARIABLE generated OUTPUT_QUIET ERROR_QUIET)
    if(generated EQUAL 0)
      file(CHMOD "${ZORLAN_DEVICE_RELAY_KEY_DIR}/relay.key" PERMISSIONS OWNER_READ OWNER_WRITE)
      execute_process(
        COMMAND "${ZORLAN_OPENSSL}" pkey -in "${ZORLAN_DEVICE_RELAY_KEY_DIR}/relay.key" -pubout
                -outform DER -out "${ZORLAN_DEVICE_RELAY_KEY_DIR}/relay.pub.der"
        RESULT_VARIABLE generated OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(NOT generated EQUAL 0)
      message(FATAL_ERROR "openssl could not make the device relay's proof key")
    endif()
  endif()
  execute_process(
    COMMAND base64 -w0 "${ZORLAN_DEVICE_RELAY_KEY_DIR}/relay.pub.der"
    OUTPUT_VARIABLE ZORLAN_DEVICE_RELAY_PROOF_KEY RESULT_VARIABLE encoded
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT encoded EQUAL 0)
    message(FATAL_ERROR "could not read the device relay's proof key")
  endif()
endif()

list(APPEND ZORLAN_WEB_BUILD_ENV "VITE_DEVICE_RELAY_PROOF_KEY=${ZORLAN_DEVICE_RELAY_PROOF_KEY}")
