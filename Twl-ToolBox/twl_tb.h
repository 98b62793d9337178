// The tool-box library's exported functions of this build, one header per
// family; include the family you use, or this one for all of them.
#pragma once

#include "Twl-ToolBox/twl_tb_cmd.h"
#include "Twl-ToolBox/twl_tb_csm.h"
#include "Twl-ToolBox/twl_tb_dat.h"
#include "Twl-ToolBox/twl_tb_df.h"
#include "Twl-ToolBox/twl_tb_drv.h"
#include "Twl-ToolBox/twl_tb_la.h"
#include "Twl-ToolBox/twl_tb_lbm.h"
#include "Twl-ToolBox/twl_tb_ld.h"
#include "Twl-ToolBox/twl_tb_lr.h"
#include "Twl-ToolBox/twl_tb_ls.h"
#include "Twl-ToolBox/twl_tb_lt.h"
#include "Twl-ToolBox/twl_tb_lv.h"
#include "Twl-ToolBox/twl_tb_mx.h"
#include "Twl-ToolBox/twl_tb_prt.h"
#include "Twl-ToolBox/twl_tb_reg.h"
#include "Twl-ToolBox/twl_tb_serial.h"
#include "Twl-ToolBox/twl_tb_spl.h"
