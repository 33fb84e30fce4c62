#pragma once
// Every GDI function of the platform: device contexts, objects, drawing,
// metafiles, text and fonts, bitmaps, blits and palettes.
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiIcons.h"
#include "platform/gdi/GdiText.h"
