#pragma once
// Everything for painting with GDI meaning: constants, objects and the DC.

#include "platform/Dc.h"
#include "platform/Fonts.h"
#include "platform/GdiObjects.h"
#include "platform/GdiTypes.h"
