# The build settings that the page and the native side share. Each is a cache string; an empty
# one takes its default below. A build for the local back end (no back-end address, not a
# release) gets the local back end's address, the local identity service and their stand-in
# values, all on the two loopback ports below, so that it runs on this machine alone.

set(ZORLAN_API_BASE_URL "" CACHE STRING "Base address of the back end the interface calls")
set(ZORLAN_BUILD_CHANNEL "dev" CACHE STRING "Build channel: prod, review, staging, alpha or dev")
set(ZORLAN_DIAGNOSTICS_BASE_URL "" CACHE STRING "Base address of the diagnostics intake")
set(ZORLAN_AUTH_EMULATOR_URL "" CACHE STRING "Identity service emulator the page signs in with")
set(ZORLAN_FIREBASE_API_KEY "" CACHE STRING "Identity service: web API key")
set(ZORLAN_FIREBASE_AUTH_DOMAIN "" CACHE STRING "Identity service: authorisation domain")
set(ZORLAN_FIREBASE_PROJECT_ID "" CACHE STRING "Identity service: project id")
set(ZORLAN_FIREBASE_APP_ID "" CACHE STRING "Identity service: application id")
set(ZORLAN_FIREBASE_STORAGE_BUCKET "" CACHE STRING "Identity service: storage bucket")
set(ZORLAN_GOOGLE_OAUTH_CLIENT_ID "" CACHE STRING "Google sign-in: OAuth client id")
set(ZORLAN_GOOGLE_OAUTH_CLIENT_SECRET "" CACHE STRING "Google sign-in: OAuth client secret")
set(ZORLAN_GOOGLE_AUTHORIZATION_ENDPOINT "" CACHE STRING
    "Google sign-in: authorization endpoint the browser opens (native side)")
set(ZORLAN_GOOGLE_TOKEN_ENDPOINT "" CACHE STRING
    "Google sign-in: token endpoint the native side exchanges the code at")
set(ZORLAN_DEVICE_RELAY_URL "" CACHE STRING "The assistant's device relay (a WebSocket address)")
set(ZORLAN_DEVICE_RELAY_STAGING_URL "" CACHE STRING
    "The staging device relay, used when the device relay is empty")
set(ZORLAN_STORAGE_BASE_URL "" CACHE STRING
    "The cloud file store's REST base the assistant's uploads go to (native side)")
set(ZORLAN_GEOCODER_BASE_URL "" CACHE STRING
    "The geocoding service the assistant's place look-ups go to (native side)")
set(ZORLAN_REMINDERS_ENABLED "" CACHE STRING
    "Reminder sync in the main window: ON or OFF (empty: ON for the local services, else OFF)")
set(ZORLAN_LOCAL_BACKEND_PORT "8080" CACHE STRING
    "Loopback port of the local back end, in a build for the local services")
set(ZORLAN_LOCAL_AUTH_EMULATOR_PORT "9099" CACHE STRING
    "Loopback port of the identity service's emulator, in a build for the local services")

if(ZORLAN_API_BASE_URL STREQUAL "" AND NOT ZORLAN_BUILD_CHANNEL STREQUAL "prod")
  set(ZORLAN_LOCAL_SERVICES ON)
else()
  set(ZORLAN_LOCAL_SERVICES OFF)
endif()

# `name` keeps its cached value, or takes `local` in a build for the local services.
function(zorlan_local_default name local)
  if("${${name}}" STREQUAL "" AND ZORLAN_LOCAL_SERVICES)
    set(${name} "${local}" PARENT_SCOPE)
  endif()
endfunction()

# `name` names a loopback port: its cached value, or `default` when empty.
function(zorlan_port name default)
  if("${${name}}" STREQUAL "")
    set(${name} "${default}" PARENT_SCOPE)
  elseif(NOT "${${name}}" MATCHES "^[1-9][0-9]*$" OR "${${name}}" GREATER 65535)
    message(FATAL_ERROR "${name} must be a port number from 1 to 65535, not \"${${name}}\"")
  endif()
endfunction()

zorlan_port(ZORLAN_LOCAL_BACKEND_PORT 8080)
zorlan_port(ZORLAN_LOCAL_AUTH_EMULATOR_PORT 9099)
set(ZORLAN_LOCAL_BACKEND_URL "http://127.0.0.1:${ZORLAN_LOCAL_BACKEND_PORT}")

# The cache entry stays empty ("the local services"); everything that reads the address, the
# page's build and the native side alike, gets the local back end's.
zorlan_local_default(ZORLAN_API_BASE_URL "${ZORLAN_LOCAL_BACKEND_URL}")
zorlan_local_default(ZORLAN_AUTH_EMULATOR_URL
                     "http://127.0.0.1:${ZORLAN_LOCAL_AUTH_EMULATOR_PORT}")
# The local back end relays the assistant's device calls on the same port.
zorlan_local_default(ZORLAN_DEVICE_RELAY_URL "ws://127.0.0.1:${ZORLAN_LOCAL_BACKEND_PORT}/ws")
# The local back end takes the diagnostics too.
zorlan_local_default(ZORLAN_DIAGNOSTICS_BASE_URL "${ZORLAN_LOCAL_BACKEND_URL}")
zorlan_local_default(ZORLAN_FIREBASE_API_KEY "demo-api-key")
zorlan_local_default(ZORLAN_FIREBASE_AUTH_DOMAIN "demo-corvelle.firebaseapp.com")
zorlan_local_default(ZORLAN_FIREBASE_PROJECT_ID "demo-corvelle")
zorlan_local_default(ZORLAN_FIREBASE_APP_ID "demo-corvelle-app")
zorlan_local_default(ZORLAN_FIREBASE_STORAGE_BUCKET "demo-corvelle.appspot.com")
zorlan_local_default(ZORLAN_GOOGLE_OAUTH_CLIENT_ID "corvelle-local-client")
zorlan_local_default(ZORLAN_GOOGLE_OAUTH_CLIENT_SECRET "corvelle-local-secret")
zorlan_local_default(ZORLAN_GOOGLE_AUTHORIZATION_ENDPOINT
                     "${ZORLAN_LOCAL_BACKEND_URL}/stand-in/google/authorize")
zorlan_local_default(ZORLAN_GOOGLE_TOKEN_ENDPOINT
                     "${ZORLAN_LOCAL_BACKEND_URL}/stand-in/google/token")
# The local back end stands in for the file store and the geocoder.
zorlan_local_default(ZORLAN_STORAGE_BASE_URL "${ZORLAN_LOCAL_BACKEND_URL}")
zorlan_local_default(ZORLAN_GEOCODER_BASE_URL "${ZORLAN_LOCAL_BACKEND_URL}/stand-in/geocoder")
# Reminders sync end to end against the local back end; elsewhere they stay off unless asked for.
zorlan_local_default(ZORLAN_REMINDERS_ENABLED ON)
if(ZORLAN_REMINDERS_ENABLED)
  set(ZORLAN_REMINDERS_ENABLED ON)
else()
  set(ZORLAN_REMINDERS_ENABLED OFF)
endif()
if(ZORLAN_STORAGE_BASE_URL STREQUAL "")
  set(ZORLAN_STORAGE_BASE_URL "https://firebasestorage.googleapis.com")
endif()
if(ZORLAN_GEOCODER_BASE_URL STREQUAL "")
  set(ZORLAN_GEOCODER_BASE_URL "https://nominatim.openstreetmap.org")
endif()
if(ZORLAN_GOOGLE_AUTHORIZATION_ENDPOINT STREQUAL "")
  set(ZORLAN_GOOGLE_AUTHORIZATION_ENDPOINT "https://accounts.google.com/o/oauth2/v2/auth")
endif()
if(ZORLAN_GOOGLE_TOKEN_ENDPOINT STREQUAL "")
  set(ZORLAN_GOOGLE_TOKEN_ENDPOINT "https://oauth2.googleapis.com/token")
endif()
# A release build sends the browser and the authorization code over https only.
if(ZORLAN_BUILD_CHANNEL STREQUAL "prod")
  # The uploads carry the identity token, the look-ups the user's places.
  foreach(endpoint ZORLAN_GOOGLE_AUTHORIZATION_ENDPOINT ZORLAN_GOOGLE_TOKEN_ENDPOINT
          ZORLAN_STORAGE_BASE_URL ZORLAN_GEOCODER_BASE_URL)
    if(NOT "${${endpoint}}" MATCHES "^https://")
      message(FATAL_ERROR "${endpoint} must be an https address in a prod build")
    endif()
  endforeach()
  # The socket carries the identity token: a release build reaches its relay over wss only.
  foreach(relay ZORLAN_DEVICE_RELAY_URL ZORLAN_DEVICE_RELAY_STAGING_URL)
    if(NOT "${${relay}}" STREQUAL "" AND NOT "${${relay}}" MATCHES "^wss://")
      message(FATAL_ERROR "${relay} must be a wss address in a prod build")
    endif()
  endforeach()
endif()

# What the page's build reads, as "NAME=value" entries for `cmake -E env`.
set(ZORLAN_WEB_BUILD_ENV
  "VITE_API_BASE_URL=${ZORLAN_API_BASE_URL}"
  "VITE_BUILD_CHANNEL=${ZORLAN_BUILD_CHANNEL}"
  "VITE_DIAGNOSTICS_BASE_URL=${ZORLAN_DIAGNOSTICS_BASE_URL}"
  "VITE_DEVICE_RELAY_URL=${ZORLAN_DEVICE_RELAY_URL}"
  "VITE_DEVICE_RELAY_STAGING_URL=${ZORLAN_DEVICE_RELAY_STAGING_URL}"
  "VITE_FIREBASE_AUTH_EMULATOR_URL=${ZORLAN_AUTH_EMULATOR_URL}"
  "VITE_FIREBASE_API_KEY=${ZORLAN_FIREBASE_API_KEY}"
  "VITE_FIREBASE_AUTH_DOMAIN=${ZORLAN_FIREBASE_AUTH_DOMAIN}"
  "VITE_FIREBASE_PROJECT_ID=${ZORLAN_FIREBASE_PROJECT_ID}"
  "VITE_FIREBASE_APP_ID=${ZORLAN_FIREBASE_APP_ID}"
  "VITE_FIREBASE_STORAGE_BUCKET=${ZORLAN_FIREBASE_STORAGE_BUCKET}"
  "VITE_GOOGLE_OAUTH_CLIENT_ID=${ZORLAN_GOOGLE_OAUTH_CLIENT_ID}"
  "VITE_GOOGLE_OAUTH_CLIENT_SECRET=${ZORLAN_GOOGLE_OAUTH_CLIENT_SECRET}"
  "VITE_REMINDERS_ENABLED=${ZORLAN_REMINDERS_ENABLED}")

include(${CMAKE_CURRENT_LIST_DIR}/UpdateSettings.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DeviceRelayKey.cmake)
