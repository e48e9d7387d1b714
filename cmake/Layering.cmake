# The engine is plain C++ and the platform layer stays below the widgets:
# these checks fail the configure step when a link rule breaks that layering.
function(orvane_forbid_links target pattern why)
  # Each library once per check, so that a cycle cannot loop.
  get_property(seen GLOBAL PROPERTY ORVANE_LAYERING_SEEN)
  if("${target}|${pattern}" IN_LIST seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVANE_LAYERING_SEEN "${target}|${pattern}")
  get_target_property(libs ${target} LINK_LIBRARIES)
  get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS libs ilibs)
    if(lib MATCHES "${pattern}")
      message(FATAL_ERROR "${target} must not link ${lib}: ${why}")
    endif()
    # Follow our own libraries one level down, so an indirect link is caught too.
    if(TARGET ${lib} AND lib MATCHES "^orvane_")
      orvane_forbid_links(${lib} "${pattern}" "${why}")
    endif()
  endforeach()
endfunction()

function(orvane_check_layering)
  orvane_forbid_links(orvane_engine "Qt|Gst|gst|rtmidi|RTMIDI" "src/engine is pure C++")
  orvane_forbid_links(orvane_platform "Widgets" "src/platform does not use Qt Widgets")
  if(TARGET engine_tests)
    orvane_forbid_links(engine_tests "Qt|Gst|gst|rtmidi|RTMIDI|orvane_platform|orvane_script|orvane_model" "engine tests link only the engine")
  endif()
endfunction()
