#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with; with
# --test also those only the tests use (`make test` passes it).
# Idempotent: does nothing when every package is already installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache mold pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev libspdlog-dev
  libicu-dev libpcre2-dev zlib1g-dev libssl-dev libboost-dev libcurl4-openssl-dev
  libzip-dev libstemmer-dev nlohmann-json3-dev libxml2-dev libedlib-dev liblua5.4-dev libpugixml-dev
  libsqlite3-dev libpq-dev postgresql libxml2-utils
  libleptonica-dev libtiff-dev libjpeg62-turbo-dev libpng-dev libwebp-dev libopenjp2-7-dev
  libtesseract-dev tesseract-ocr tesseract-ocr-eng tesseract-ocr-deu tesseract-ocr-osd
  libtiff-tools libjpeg-turbo-progs
  jbig2dec webp
  libqpdf-dev libpoppler-cpp-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-liberation2 icc-profiles-free
  fonts-droid-fallback fonts-urw-base35
  libcairo2-dev poppler-utils qpdf img2pdf
  libcups2-dev
  clang libclang-rt-14-dev
  tzdata curl
)

# The office suite the document converter runs for DOC, DOCX, ODT, RTF, XLS,
# XLSX, PPT and PPTX: large and slow to install, so only with
# VX_WITH_OFFICE=1 (its tests, CTest label libreoffice, skip without it).
OFFICE_PACKAGES=(libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui)
if [ "${VX_WITH_OFFICE:-0}" = "1" ]; then
  PACKAGES+=("${OFFICE_PACKAGES[@]}")
fi

# The outside PDF/A validator of the tests, Apache PDFBox's preflight, on a
# Java runtime (javax.activation and JAXB are no longer part of it): only
# for the tests, so `make run` and `make install` install no Java.
TEST_PACKAGES=(default-jre-headless libpdfbox2-java libactivation-java libjaxb-api-java)
if [ "${1:-}" = "--test" ]; then
  PACKAGES+=("${TEST_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
