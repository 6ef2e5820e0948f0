#pragma once
// A whole download as the bridge runs it: the target held against other
// downloads to the same path, the earlier file kept as "~" until the new one
// has arrived, then the transfer.
#include <string>

#include "host/core/network/http_download.h"

namespace orvex::network {

// Traces "[DoDownloadFile] url:%s,localfile:%s" and "Download > %s"; an
// error of the transfer is traced with the context "DownLoadFile". True when
// the file arrived whole.
bool DoDownloadFile(const std::string& url, const std::string& path,
                    const DownloadSettings& settings = {});

}  // namespace orvex::network
