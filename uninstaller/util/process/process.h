#pragma once
// The portable process and session helpers of the utility library, in one
// include. Starting programs through the desktop (shell_execute.h,
// shell_user_start.h) belongs to the platform library.
#include "uninstaller/util/process/command_line.h"
#include "uninstaller/util/process/logon_task.h"
#include "uninstaller/util/process/process_query.h"
#include "uninstaller/util/process/process_scan.h"
#include "uninstaller/util/process/process_token.h"
#include "uninstaller/util/process/run.h"
#include "uninstaller/util/process/session.h"
#include "uninstaller/util/process/singleton_mutex.h"

namespace orvex::util {}  // namespace orvex::util
