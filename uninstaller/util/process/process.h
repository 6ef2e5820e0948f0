#pragma once
// The process and session helpers of the utility library, in one include.
#include "uninstaller/util/process/command_line.h"
#include "uninstaller/util/process/logon_task.h"
#include "uninstaller/util/process/process_query.h"
#include "uninstaller/util/process/process_scan.h"
#include "uninstaller/util/process/process_token.h"
#include "uninstaller/util/process/run.h"
#include "uninstaller/util/process/session.h"
#include "uninstaller/util/process/shell_execute.h"
#include "uninstaller/util/process/singleton_mutex.h"
