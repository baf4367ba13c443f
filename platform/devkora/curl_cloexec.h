#pragma once

#include <curl/curl.h>

#include <sys/socket.h>

// libcurl opens its sockets without close-on-exec: a program started while a request
// runs (the watchdog, a restarted client) would keep the connection open.
inline curl_socket_t openCurlSocketCloexec(void *, curlsocktype, curl_sockaddr *address)
{
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

inline void setCurlSocketCloexec(CURL *curl)
{
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openCurlSocketCloexec);
}
