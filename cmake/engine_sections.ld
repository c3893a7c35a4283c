/* Added to the linker's own script (INSERT): the unwind tables of zlib and
   libgcc go. The engine throws nothing and, without the runtime's startup
   code, nothing registers them, so no code can ever read them. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame) }
}
INSERT AFTER .text;
