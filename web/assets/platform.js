// Which desktop the page runs on, as far as the browser tells: the platform
// text, or the user-agent text where the platform text is empty.

function platformText() {
  const nav = typeof navigator !== 'undefined' ? navigator : null;
  return (nav && nav.platform) || (nav && nav.userAgent) || '';
}

export function isMacPlatform() {
  return /mac/i.test(platformText());
}

export function isWindowsPlatform() {
  return /win/i.test(platformText());
}

export function isLinuxPlatform() {
  return /linux/i.test(platformText());
}

// A Mac by either text: the platform names "Mac" or the user agent "Macintosh".
export function isMacBrowser() {
  const nav = typeof navigator !== 'undefined' ? navigator : null;
  return /mac/i.test((nav && nav.platform) || '') || /macintosh/i.test((nav && nav.userAgent) || '');
}
