/* The engine's whole link script (it replaces the linker's own). Every
   section costs a header and, on average, half a 512-byte file block of
   padding, so the engine has as few as the loader needs:
     .text   the dialog templates, code, constants and the import tables,
             all read-only;
     .bss    the writable data, which is all zero at start and so takes no
             room in the file (the engine has no initialised writable data);
     .reloc  the base relocations that ASLR needs.
   mksetup adds the payload's section header after the last one; the room
   for it is made after the link, when tools/pe_compact.h moves the PE
   header up over the linker's DOS stub (cmake/engine_size.cmake).
   The loader makes the import address table writable while it binds it, as
   it does for any image whose imports sit in a read-only section. */
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ :
  {
    /* The dialog templates first, where the post-link step looks for them
       (the linker sets the resource directory entry only for a section
       named .rsrc): a section of their own cost a header and, on average,
       half a file block. */
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    *(.rdata)
    *(SORT(.rdata$*))
    *(.rdata.*)
    /* The linker finds the import directory and the address table by these
       names (as offsets from the image base) when they are not in a section
       of their own. */
    ".idata$2" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    /* The end of the list of imported DLLs. */
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    ".idata$5" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$5))
    ".idata$6" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
    /* The import lookup tables last: they are copies of the address tables
       (.idata$5), which the loader reads the names through when there are
       none, and the post-link step cuts them off here. */
    ".idata$4" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$4))
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(.bss.*)
    *(COMMON)
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
  /* Initialised writable data would be a section of its own, a header and
     a file block more: the engine has none, and the link stops if a change
     brings some. */
  .data BLOCK(__section_alignment__) :
  {
    *(.data)
    *(.data.*)
  }
  ASSERT (SIZEOF (.data) == 0, "the engine has initialised writable data (a .data section)")
  /DISCARD/ :
  {
    /* Unwind tables: the engine throws nothing and, without the runtime's
       startup code, nothing registers them, so no code can ever read them. */
    *(.eh_frame*)
    /* The compiler's name and version, once per object file. */
    *(.rdata$zzz)
    *(.debug$S) *(.debug$T) *(.debug$F)
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
  }
}
