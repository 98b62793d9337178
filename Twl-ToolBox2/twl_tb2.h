// The second tool box's exported functions, one header per family; include
// the family you use, or this one for all of them.
#pragma once

#include "Twl-ToolBox2/twl_tb2_dab.h"
#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "Twl-ToolBox2/twl_tb2_dtb.h"
#include "Twl-ToolBox2/twl_tb2_image.h"
#include "Twl-ToolBox2/twl_tb2_lfs.h"
#include "Twl-ToolBox2/twl_tb2_xml.h"
