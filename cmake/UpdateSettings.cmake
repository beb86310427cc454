# Where updates come from and which key signs them, and the version this build reports.
# A prod build reads its feed over https and trusts only the release key. Other builds read
# the feed from the back end they call (the local one by default) and trust a development key made once in the build folder;
# its secret half stays there and never enters the repository.

set(ZORLAN_APP_VERSION "3.1.1" CACHE STRING "The application's version (three numbers)")
set(ZORLAN_UPDATE_BASE_URL "" CACHE STRING "Base address of the update feed")
set(ZORLAN_UPDATE_PUBKEY "" CACHE STRING
    "Base64 of the minisign public-key file that signs updates (empty: the build's default)")
set(ZORLAN_UPDATE_PAYLOAD_LIMIT "536870912" CACHE STRING
    "The largest update payload, in bytes")

if(NOT ZORLAN_APP_VERSION MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$")
  message(FATAL_ERROR "ZORLAN_APP_VERSION must be three numbers, not \"${ZORLAN_APP_VERSION}\"")
endif()
if(NOT ZORLAN_UPDATE_PAYLOAD_LIMIT MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "ZORLAN_UPDATE_PAYLOAD_LIMIT must be a positive number of bytes")
endif()

# Standard Base64 of the release key's file; the native side holds the same text.
set(ZORLAN_RELEASE_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRkJBOTcyQzBGNzhBRTcyMQpSV1FoNTRyM3dIS3ArLzRVc1RLTThvYTE3T0xNSjBrUG1jYlJadXJZeVBFcHpna0V1STFNT2VIZwo=")

set(ZORLAN_UPDATE_SIGNING_DIR "${PROJECT_BINARY_DIR}/update-signing")
if(ZORLAN_BUILD_CHANNEL STREQUAL "prod")
  if(ZORLAN_UPDATE_BASE_URL STREQUAL "")
    set(ZORLAN_UPDATE_BASE_URL "https://api.corvelle.app")
  endif()
  if(NOT ZORLAN_UPDATE_BASE_URL MATCHES "^https://")
    message(FATAL_ERROR "ZORLAN_UPDATE_BASE_URL must be an https address in a prod build")
  endif()
  if(NOT ZORLAN_UPDATE_PUBKEY STREQUAL "" AND
     NOT ZORLAN_UPDATE_PUBKEY STREQUAL ZORLAN_RELEASE_UPDATE_PUBKEY)
    message(FATAL_ERROR "a prod build trusts only the release key: leave ZORLAN_UPDATE_PUBKEY empty")
  endif()
  set(ZORLAN_UPDATE_PUBKEY "${ZORLAN_RELEASE_UPDATE_PUBKEY}")
else()
  # The back end the interface calls serves the feed (the local one in a local build).
  if(ZORLAN_UPDATE_BASE_URL STREQUAL "")
    set(ZORLAN_UPDATE_BASE_URL "${ZORLAN_API_BASE_URL}")
  endif()
  if(ZORLAN_UPDATE_PUBKEY STREQUAL "")
    # Made once: later configures keep the key, so packages signed with it stay valid.
    if(NOT EXISTS "${ZORLAN_UPDATE_SIGNING_DIR}/dev.pub")
      find_program(ZORLAN_MINISIGN minisign)
      if(NOT ZORLAN_MINISIGN)
        message(FATAL_ERROR "minisign is needed to make the development update key "
                            "(scripts/install-deps installs it)")
      endif()
      file(MAKE_DIRECTORY "${ZORLAN_UPDATE_SIGNING_DIR}")
      execute_process(
        COMMAND "${ZORLAN_MINISIGN}" -G -W -p "${ZORLAN_UPDATE_SIGNING_DIR}/dev.pub"
                -s "${ZORLAN_UPDATE_SIGNING_DIR}/dev.key"
        RESULT_VARIABLE generated OUTPUT_QUIET ERROR_QUIET)
      if(NOT generated EQUAL 0)
        message(FATAL_ERROR "minisign could not make the development update key")
      endif()
    endif()
    # Standard Base64 of the whole file, as the key setting holds it.
    execute_process(
      COMMAND base64 -w0 "${ZORLAN_UPDATE_SIGNING_DIR}/dev.pub"
      OUTPUT_VARIABLE ZORLAN_UPDATE_PUBKEY RESULT_VARIABLE encoded
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT encoded EQUAL 0)
      message(FATAL_ERROR "could not read the development update key")
    endif()
  endif()
endif()
if(NOT ZORLAN_UPDATE_PUBKEY MATCHES "^[A-Za-z0-9+/=]+$")
  message(FATAL_ERROR "ZORLAN_UPDATE_PUBKEY must be standard Base64")
endif()
