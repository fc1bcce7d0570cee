#pragma once

#include <QPair>
#include <QString>

// One picture as the galleries, palettes and pages pass it around: (file path, display name).
using LuPictureEntry = QPair<QString, QString>;
