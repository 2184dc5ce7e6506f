// A strong viewer source that breaks the layer rules: another program's
// folder and the command line are out of reach; the core, the letters and
// the Win32 layer are not.
#include "builder/builder_ids.h"
#include "cli/commands.h"
#include "letters/round_stamp.h"
#include "strong/strong_seal.h"
