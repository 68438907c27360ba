#pragma once
#include "core/titles.h"
