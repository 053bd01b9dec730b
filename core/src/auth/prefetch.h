#pragma once
#include <boost/asio/awaitable.hpp>
#include <string_view>
#include <vector>

#include "base/blocking.h"
#include "base/config.h"
#include "base/json.h"
#include "auth/api_request.h"
#include "auth/read_cache.h"
#include "auth/session.h"

namespace nv::auth {

// A read the console's first page sends when it opens signed in, as `api_request`
// arguments spelled exactly as the page spells them, and how many times the page
// asks for it.
struct FirstPageRead {
  Json args;
  int asks = 1;
};

// The user record, the traffic chart, announcements, tunnels and nodes. The frame
// and the home page each ask for the user; the page shares one request between
// them only while it runs, and an answer ready at once leaves the home page's
// question to come after it.
std::vector<FirstPageRead> first_page_reads(std::string_view api_base);

// Starts those reads for a restored session while the page loads; the page's
// identical requests then take them from `session.reads`.
void prefetch_first_page(Session& session, const AppConfig& config, BlockingWorkers& workers);

// api_request's send: a kept read for an identical request is taken (joined
// while it runs); when there is none or it failed, the request goes out itself. Any other method than GET drops
// what is kept first.
boost::asio::awaitable<Result<HttpResponse>> send_api_call(BlockingWorkers& workers, ReadCache& reads, AppConfig config,
                                                           ApiCall call);

}  // namespace nv::auth
