// A runtime header that reaches into the seal layer above it.
#pragma once
#include "seal/cipher.h"
