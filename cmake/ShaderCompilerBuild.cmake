# Writes the shader compiler's build identity (Platform::ShaderCompilerBuild) to OUT: a hash of
# every file of ours that building the compiler reads. SOURCES ('|'-separated) are the compiler's
# sources and the other files that decide its answers; each header a source includes, and each
# header those include, is found as the compiler finds it (a quoted name in the including file's
# folder first, then either kind in INCLUDES, '|'-separated, in order) and counts too. Files
# outside ROOT are the system's and the libraries' (whose versions the identity names besides) and
# do not; nor does OUT itself. Each file counts by its name under ROOT and its contents, so the same
# sources give the same identity in any checkout and build. The header lists the files it counted.
# DEPFILE, when given, names them all for the build, which writes the identity again when one of
# them changes; OUT itself is rewritten only when it changes, so nothing rebuilds for an unchanged
# one. An include written as a macro's name is not followed: the compiler's sources have none.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" queue "${SOURCES}")
string(REPLACE "|" ";" includes "${INCLUDES}")
file(REAL_PATH "${ROOT}" root)
cmake_path(ABSOLUTE_PATH OUT NORMALIZE OUTPUT_VARIABLE out)

# The file a directive of `from` names, as the compiler would find it; empty for one of the
# system's or one that is not there.
function(find_include line from result)
  set(found "")
  set(search ${includes})
  if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
    get_filename_component(folder "${from}" DIRECTORY)
    list(PREPEND search "${folder}")
  elseif(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
    set(${result} "" PARENT_SCOPE)
    return()
  endif()
  set(name "${CMAKE_MATCH_1}")
  foreach(folder IN LISTS search)
    if(EXISTS "${folder}/${name}" AND NOT IS_DIRECTORY "${folder}/${name}")
      set(found "${folder}/${name}")
      break()
    endif()
  endforeach()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

set(counted "")
set(all "")
set(listing "")
while(queue)
  list(POP_FRONT queue f)
  file(REAL_PATH "${f}" real)
  cmake_path(IS_PREFIX root "${real}" NORMALIZE inside)
  if(NOT inside OR real STREQUAL out OR real IN_LIST counted)
    continue()
  endif()
  list(APPEND counted "${real}")
  file(RELATIVE_PATH name "${root}" "${real}")
  file(SHA256 "${real}" hash)
  list(APPEND all "${name} ${hash}")
  list(APPEND listing "${name}")
  if(real MATCHES "\\.(c|cc|cpp|h|hpp|inl)$")
    file(STRINGS "${real}" directives REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS directives)
      find_include("${line}" "${f}" header)
      if(header)
        list(APPEND queue "${header}")
      endif()
    endforeach()
  endif()
endwhile()
list(SORT all)
list(SORT listing)
list(JOIN all "\n" all)
string(SHA256 identity "${all}\n")
string(SUBSTRING ${identity} 0 32 identity)
list(JOIN listing "\n//   " listing)
set(text "// Written by the build (cmake/ShaderCompilerBuild.cmake) from the shader compiler's sources:
//   ${listing}
#pragma once
inline constexpr char kShaderCompilerSources[] = \"${identity}\";
")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()

if(DEPFILE)
  set(deps "")
  foreach(f IN LISTS counted)
    string(REPLACE " " "\\ " f "${f}")
    string(APPEND deps " \\\n  ${f}")
  endforeach()
  string(REPLACE " " "\\ " target "${out}")
  file(WRITE ${DEPFILE} "${target}:${deps}\n")
endif()
