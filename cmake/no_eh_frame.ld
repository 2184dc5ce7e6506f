/* Nothing in the programs unwinds, so the unwind tables libgcc and mingwex
   bring along are dropped. */
SECTIONS { /DISCARD/ : { *(.eh_frame) } } INSERT BEFORE .text;
