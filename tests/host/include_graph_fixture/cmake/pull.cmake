# A function that adds a source of an upper folder to whatever calls it.
function(fixture_engine_options target)
  fixture_entry_point(${target})
endfunction()

function(fixture_entry_point target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/driver/entry.cpp)
endfunction()
