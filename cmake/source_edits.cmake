# replace_exactly(<variable> <what> <from> <to> [<from> <to>...]) edits the
# text of a third-party source held in <variable>: each <from> must be found
# in it, and every occurrence becomes <to>. A <from> that is not there stops
# the configure step, naming <what>: the package brought another version,
# and the edit needs a person's look rather than a silent skip. Arguments
# are read one by one (ARGV<n>), so C code with semicolons in it passes
# through whole.
include_guard(GLOBAL)

function(replace_exactly variable what)
  set(text "${${variable}}")
  math(EXPR last "${ARGC} - 1")
  foreach(at RANGE 2 ${last} 2)
    math(EXPR to_at "${at} + 1")
    if(to_at GREATER last)
      message(FATAL_ERROR "replace_exactly(${what}): a text to find has no replacement")
    endif()
    set(from "${ARGV${at}}")
    set(to "${ARGV${to_at}}")
    string(FIND "${text}" "${from}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "${what} has no '${from}'; the edit made to it needs a look")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
  endforeach()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
