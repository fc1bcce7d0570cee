/*
 * Defines the shared interface scale that WRT multiplies design lengths by.
 */
#include "uiscale.h"

float uiScale = 1.0f;
