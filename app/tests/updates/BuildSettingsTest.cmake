# Configuring refuses build settings that would not form their URLs, and
# accepts the defaults and ordinary values. Run with -DCHECK=<BuildSettings.cmake>.
set(cases
  "ok|DORV_UPDATE_FEED_URL=|DORV_BUILD_NUMBER=|DORV_SUPPORT_EMAIL=support@dorv.invalid"
  "ok|DORV_UPDATE_FEED_URL=https://updates.example.org:8443/dorv/feed.json|DORV_BUILD_NUMBER=2026.12-rc1|DORV_SUPPORT_EMAIL=help+dorv@mail.example.org"
  "refused|DORV_UPDATE_FEED_URL=http://updates.example.org/feed.json|DORV_BUILD_NUMBER=|DORV_SUPPORT_EMAIL=a@b.invalid"
  "refused|DORV_UPDATE_FEED_URL=ftp://updates.example.org/feed.json|DORV_BUILD_NUMBER=|DORV_SUPPORT_EMAIL=a@b.invalid"
  "refused|DORV_UPDATE_FEED_URL=https:///feed.json|DORV_BUILD_NUMBER=|DORV_SUPPORT_EMAIL=a@b.invalid"
  "refused|DORV_UPDATE_FEED_URL=https://example.org/\"feed|DORV_BUILD_NUMBER=|DORV_SUPPORT_EMAIL=a@b.invalid"
  "refused|DORV_UPDATE_FEED_URL=|DORV_BUILD_NUMBER=12\"3|DORV_SUPPORT_EMAIL=a@b.invalid"
  "refused|DORV_UPDATE_FEED_URL=|DORV_BUILD_NUMBER=|DORV_SUPPORT_EMAIL=support.dorv.invalid"
  "refused|DORV_UPDATE_FEED_URL=|DORV_BUILD_NUMBER=|DORV_SUPPORT_EMAIL=a@b@dorv.invalid"
  "refused|DORV_UPDATE_FEED_URL=|DORV_BUILD_NUMBER=|DORV_SUPPORT_EMAIL=a b@dorv.invalid"
  "refused|DORV_UPDATE_FEED_URL=|DORV_BUILD_NUMBER=|DORV_SUPPORT_EMAIL=a@dorv.invalid?cc=x@y.org"
)
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(POP_FRONT fields expected)
  set(defines)
  foreach(field IN LISTS fields)
    list(APPEND defines "-D${field}")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} ${defines} -P ${CHECK} RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if((expected STREQUAL "ok") AND NOT (result EQUAL 0))
    message(SEND_ERROR "refused: ${case}")
  elseif((expected STREQUAL "refused") AND (result EQUAL 0))
    message(SEND_ERROR "accepted: ${case}")
  endif()
endforeach()
