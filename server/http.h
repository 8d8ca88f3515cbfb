// The server's answers over HTTP: the browser edition's files, the
// learners' JSON API (a bearer token each) and the teacher's pages (a
// session cookie, forms with a token against cross-site posts).
#pragma once
#include <httplib.h>

#include <memory>
#include <string>

#include "db.h"
#include "store.h"

struct ServeOptions {
  std::string listen = "127.0.0.1";
  int port = 8015;
  std::string web;                  // the browser edition's folder ("": none)
  std::string cert, key;            // HTTPS when both are given
  bool behind_proxy = false;        // the address and scheme come from X-Forwarded-For/-Proto
  int threads = 64;                 // requests served at once
  int joins_per_minute = 60;        // joins from one address
  int requests_per_second = 20;     // a learner's or a teacher's requests, in bursts of 3 s
};

class Api {
 public:
  Api(db::Database& d, const ServeOptions& o);
  ~Api();
  // Sets up the routes on `server`.
  void mount(httplib::Server& server);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
