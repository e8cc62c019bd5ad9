// Stand-in for text preparation until it lands in the shared library.
#pragma once

#include "WideText.h"

bool PrepareText(platform::WStringView extension, char *text);
