// The requests this device makes of a peer's version 2 routes.
//
// Over https each answer's certificate is checked again (with the caller's
// expected public key when given). A client whose peer is pinned, or a call
// given an expected key, refuses a peer that serves plain http: over http
// nothing could be checked. Query values are percent-encoded; a value with
// a control character is refused before anything is sent.
#pragma once

#include <optional>
#include <string>

#include "dozuvurez/http/client/client.h"
#include "dozuvurez/model/dto.h"

namespace dozuvurez::http::client::v2 {

// The offer. Nothing when the peer wants none of the files (204).
rt::Task<ClientResult<std::optional<model::PrepareUploadResponseDtoV2>>> prepare_upload(
    model::PrepareUploadRequestDtoV2 offer, std::string host, std::optional<std::string> pin,
    std::optional<std::string> expected_public_key, Client client, rt::CancellationToken cancel, std::uint16_t port,
    bool https);

// One file's bytes. Only 200 is success.
rt::Task<ClientResult<void>> upload(std::optional<std::string> expected_public_key, Client client, std::string host,
                                    std::string session_id, std::string file_id, std::string token,
                                    rt::CancellationToken cancel, Body body, std::uint16_t port, bool https);

// Ends a session; any answer counts as done.
rt::Task<ClientResult<void>> cancel(std::string host, std::string session_id, Client client, std::uint16_t port,
                                    bool https);

// The register request of discovery's answer: the URL, the record as JSON.
rt::Task<ClientResult<Response>> register_request(const Client& client, const std::string& host,
                                                  model::Protocol protocol, std::uint16_t port,
                                                  const model::RegisterDtoV2& self);

// Whether the query values may go out (no control characters).
ClientResult<void> check_query(const RequestTarget& target);

}  // namespace dozuvurez::http::client::v2
