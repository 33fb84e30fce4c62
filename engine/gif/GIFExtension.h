#pragma once
// Extension blocks that precede a frame: the base, the frame's list of
// them and every extension class of the unit.
#include "engine/gif/GIFApplicationExtension.h"
#include "engine/gif/GIFCommentExtension.h"
#include "engine/gif/GIFExtensionBase.h"
#include "engine/gif/GIFGraphicControlExtension.h"
#include "engine/gif/GIFLoopExtension.h"
#include "engine/gif/GIFTextExtension.h"
#include "engine/gif/GIFUnknownAppExtension.h"
