# The layers, bottom up: engine (no Qt) <- platform (Qt Core and Gui) <-
# capture (Qt Core and GStreamer) <- script and model (no widgets) <- ui
# (widgets) <- workspace <- mirror <- the programs. A library may link only
# what lies below it; these checks fail the configure step when a link rule
# breaks that, directly or through the libraries it links.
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
    # Follow our own libraries down, so an indirect link is caught too.
    if(TARGET ${lib} AND lib MATCHES "^orvane_")
      orvane_forbid_links(${lib} "${pattern}" "${why}")
    endif()
  endforeach()
endfunction()

function(orvane_check_layering)
  set(above_model "orvane_ui|orvane_workspace|orvane_mirror")
  orvane_forbid_links(orvane_engine "Qt|Gst|gst|rtmidi|RTMIDI|^orvane_" "src/engine is pure C++ at the bottom")
  orvane_forbid_links(orvane_platform "Widgets|Gst|orvane_capture|orvane_script|orvane_model|${above_model}"
                      "src/platform lies below capture and uses no widgets")
  if(TARGET orvane_capture)
    orvane_forbid_links(orvane_capture "Widgets|Qt6::Gui|orvane_script|orvane_model|${above_model}"
                        "src/capture is Qt Core and GStreamer, below the model")
  endif()
  orvane_forbid_links(orvane_script "Widgets|orvane_model|${above_model}" "the script engine has no widgets")
  if(TARGET orvane_model)
    orvane_forbid_links(orvane_model "Widgets|${above_model}" "src/model has no widgets")
    orvane_forbid_links(orvane_ui "orvane_workspace|orvane_mirror" "src/ui lies below the windows")
    orvane_forbid_links(orvane_workspace "orvane_mirror" "the workspace lies below the mirror")
  endif()
  if(TARGET engine_tests)
    orvane_forbid_links(engine_tests "Qt|Gst|gst|rtmidi|RTMIDI|orvane_platform|orvane_script|orvane_model"
                        "engine tests link only the engine")
  endif()
endfunction()
