# Writes the shader compiler's build identity (Platform::ShaderCompilerBuild) to OUT: a hash of
# the sources that decide the compiler program's answers, FILES ('|'-separated), each by its name
# under ROOT and its contents. The same sources give the same identity in any checkout and build;
# the file is rewritten only when it changes, so nothing rebuilds for an unchanged one.
string(REPLACE "|" ";" files "${FILES}")
list(SORT files)
set(all "")
foreach(f IN LISTS files)
  file(RELATIVE_PATH name ${ROOT} ${f})
  file(SHA256 ${f} hash)
  string(APPEND all "${name} ${hash}\n")
endforeach()
string(SHA256 identity "${all}")
string(SUBSTRING ${identity} 0 32 identity)
set(text "// Written by the build (cmake/ShaderCompilerBuild.cmake) from the shader compiler's sources.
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
