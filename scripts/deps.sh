# Debian packages the suite needs to build, run and test; sourced by run.sh and test.sh.
NARREL_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev sqlite3
  libespeak-ng-dev espeak-ng espeak-ng-data
  libpcaudio-dev libsndfile1-dev libsamplerate0-dev libsonic-dev
  libmp3lame-dev libvorbis-dev libopus-dev libflac-dev libogg-dev libtag1-dev ffmpeg opus-tools flac lame pandoc debian-reference-en
  libpoppler-cpp-dev libzip-dev qpdf poppler-utils
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev clang-format-14
  xvfb xauth xdotool openbox x11-utils imagemagick fonts-dejavu-core xterm
  pulseaudio pulseaudio-utils sox python3
  libxcb1-dev dbus-daemon dbus-bin at-spi2-core python3-pyatspi qt6-translations-l10n
  orca speech-dispatcher speech-dispatcher-espeak-ng
  mount
  groff-base
  fontconfig libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-osd tesseract-ocr-deu tesseract-ocr-eng tesseract-ocr-fra tesseract-ocr-spa tesseract-ocr-ita
  libpresage-dev libpresage-data presage manpages-de manpages-fr wngerman wfrench debian-reference-de debian-reference-en
  bzip2-doc nettle-dev libtasn1-doc # PDF manuals the extraction benchmark reads (with any others under /usr/share/doc)
  libexttextcat-dev libexttextcat-data debian-reference-en debian-reference-de debian-reference-fr debian-reference-es debian-reference-it wamerican base-files
  playerctl pandoc
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev # M4B audiobooks: AAC in MP4
)

# Installs whatever of NARREL_PACKAGES is missing (with sudo when not root).
narrel_install_deps() {
  local missing=()
  local p
  for p in "${NARREL_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    echo "All required Debian packages are installed."
    return 0
  fi
  echo "Installing missing Debian packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
