# The layers as one table: every library of src/, the header that stands for it, and the libraries
# whose headers its sources may include. The build holds a library to what it links (dm_library),
# and tests/Layers checks every pair of libraries against this table in both directions: a link
# added or dropped without its row changing here fails there, and so does a library with no row.
# Rows run from the bottom up; a library's row names everything it sees, not only what it links.
function(dm_layer lib header)
  set_property(GLOBAL APPEND PROPERTY DM_LAYER_LIBRARIES ${lib})
  set_property(GLOBAL PROPERTY DM_LAYER_HEADER_${lib} ${header})
  set_property(GLOBAL PROPERTY DM_LAYER_SEES_${lib} ${ARGN})
endfunction()

#        library        its header                         what it may include
dm_layer(platform       Platform/Math.h)
dm_layer(shadercompiler ShaderCompiler/HlslCompiler.h      platform)
dm_layer(core           Core/PFile.h                       platform)
dm_layer(render         Render/PRenderObject.h             platform core)
dm_layer(formats        Formats/MeshWriter.h               platform core render)
dm_layer(sound          Sound/NSound.h                     platform core)
dm_layer(script         Script/PScriptManager.h            platform core render sound)
dm_layer(input          Input/NInput.h                     platform core script)
dm_layer(particles      Particles/PParticlesManager.h      platform core render)
dm_layer(dynamicsky     DynamicSky/PDynamicSky.h           platform core render)
dm_layer(weapons        Weapons/PWeaponsSystem.h           platform core render sound particles)
dm_layer(physics        Physics/PCar.h                     platform core render sound particles)
dm_layer(interface      Interface/PInterface.h             platform core render script input)
dm_layer(game           Game/PLevel.h                      platform core render sound script particles dynamicsky
                                                           weapons physics interface)
dm_layer(gameapi        GameApi/GameWorld.h                platform core render sound script input particles
                                                           dynamicsky weapons physics interface game)
dm_layer(app            App/PApplication.h                 platform core render sound script input particles
                                                           dynamicsky weapons physics interface game gameapi)
