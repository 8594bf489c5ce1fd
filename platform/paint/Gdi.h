#pragma once
// Everything for painting with GDI meaning: constants, objects and the DC.

#include "platform/paint/Dc.h"
#include "platform/paint/Fonts.h"
#include "platform/paint/GdiObjects.h"
#include "platform/paint/GdiTypes.h"
