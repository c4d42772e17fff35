# The layers and what each may include, read by the root CMakeLists.txt (one library per
# layer) and by cmake/CheckLayer.cmake (the include check every library's build runs first).
#
#   layer    library     folder            may include (besides itself)
#   support  qf_support  support/          -
#   data     qf_data     data/             support
#   prefs    qf_prefs    prefs/            support
#   model    qf_model    model/            support, data
#   gis      qf_gis      gis/              support, data, model
#   render   qf_render   render/           support, data, prefs, model
#   gui      qf_gui      app/              support, data, prefs, model, gis, render, tools/common
#
# A few files sit in a folder of another layer: the two windows outside app/ belong to the
# GUI, and OmniString, the string every layer passes, sits below data/ in support.
# Below render/ only wxBase headers may be included: those layers link no GUI part of
# wxWidgets, and a library that is never linked alone would not notice otherwise.

set(QF_LAYERS support data prefs model gis render gui)
set(QF_LAYER_FOLDERS_support support)
set(QF_LAYER_FOLDERS_data data)
set(QF_LAYER_FOLDERS_prefs prefs)
set(QF_LAYER_FOLDERS_model model)
set(QF_LAYER_FOLDERS_gis gis)
set(QF_LAYER_FOLDERS_render render)
set(QF_LAYER_FOLDERS_gui app)
# Files (without extension) whose layer is not their folder's.
set(QF_LAYER_FILES_gui prefs/PrefsWindow)
set(QF_LAYER_FILES_support data/OmniString)

set(QF_LAYER_USES_support)
set(QF_LAYER_USES_data support)
set(QF_LAYER_USES_prefs support)
set(QF_LAYER_USES_model support data)
set(QF_LAYER_USES_gis support data model)
set(QF_LAYER_USES_render support data prefs model)
set(QF_LAYER_USES_gui support data prefs model gis render tools/common)

# The layers that link wxBase only, and the wxBase headers they may include.
set(QF_LAYERS_WX_BASE support data prefs model gis)
set(QF_WX_BASE_HEADERS
  arrstr.h buffer.h crt.h datetime.h debug.h defs.h dir.h event.h ffile.h file.h fileconf.h
  filefn.h filename.h hashmap.h init.h intl.h log.h longlong.h regex.h sstream.h stdpaths.h
  stopwatch.h strconv.h stream.h string.h textfile.h thread.h tokenzr.h txtstrm.h uri.h
  utils.h wfstream.h wxcrt.h)

# The layer of a path relative to the source folder ("model/GridData.h"), or "" when it
# belongs to none (tests, tools, benchmarks).
function(qf_layer_of path out)
  string(REGEX REPLACE "\\.[^./]*$" "" stem "${path}")
  foreach(layer ${QF_LAYERS})
    if(stem IN_LIST QF_LAYER_FILES_${layer})
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  foreach(layer ${QF_LAYERS})
    foreach(folder ${QF_LAYER_FOLDERS_${layer}})
      if(path MATCHES "^${folder}/")
        set(${out} ${layer} PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The sources and headers of a layer under root, relative to it.
function(qf_layer_files root layer out)
  set(candidates)
  foreach(each ${QF_LAYERS})
    foreach(folder ${QF_LAYER_FOLDERS_${each}})
      file(GLOB found RELATIVE ${root} ${root}/${folder}/*.h ${root}/${folder}/*.cpp)
      list(APPEND candidates ${found})
    endforeach()
  endforeach()
  set(files)
  foreach(path ${candidates})
    qf_layer_of(${path} owner)
    if(owner STREQUAL layer)
      list(APPEND files ${path})
    endif()
  endforeach()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()
