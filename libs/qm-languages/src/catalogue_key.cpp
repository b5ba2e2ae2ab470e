// The catalogue key this build trusts. Its text comes from the build (QM_CATALOGUE_KEY): the
// public half of the key that signs the catalogues, 44 characters of standard base64.
#include "qm/languages/signed_file.hpp"

#ifndef QM_CATALOGUE_KEY_TEXT
#error "QM_CATALOGUE_KEY_TEXT names the built-in catalogue key"
#endif

namespace qm_languages {

std::optional<PublicKey> builtin_catalogue_key() {
  return public_key_from_base64(QM_CATALOGUE_KEY_TEXT);
}

}  // namespace qm_languages
