// Downloads started by the page (an <a download> on an object URL, or a response WebKit will not
// show): a save dialog asks where each file goes, and the page hears how it ended through the
// event "download://done" — {ok: true, path, name} or {ok: false, cancelled, error}.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace norvale {

inline constexpr char kDownloadDoneEvent[] = "download://done";

class GtkDownloads {
 public:
  // Hands an event to the page; called on the GTK main loop.
  using EventSink = std::function<void(const std::string& event, const nlohmann::json& payload)>;

  // Watches the downloads of `context` until destroyed.
  GtkDownloads(WebKitWebContext* context, EventSink deliver);
  ~GtkDownloads();
  GtkDownloads(const GtkDownloads&) = delete;
  GtkDownloads& operator=(const GtkDownloads&) = delete;

 private:
  struct Pending;
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested_name,
                                        gpointer self);
  static void on_dialog_response(GtkDialog* dialog, gint response, gpointer download);
  static void on_failed(WebKitDownload* download, GError* error, gpointer self);
  static void on_finished(WebKitDownload* download, gpointer self);

  WebKitWebContext* context_;
  EventSink deliver_;
  std::set<WebKitDownload*> active_;  // started and not finished yet
};

}  // namespace norvale
