// Addresses the page can load local files and packaged media under.

export function convertFileSrc(filePath: string, protocol = 'asset'): string {
  return `${protocol}://localhost/${encodeURIComponent(filePath)}`;
}

// A file under the packaged media folder, e.g. "assets/homepage/home-bg.png".
export function packagedMediaUrl(path: string): string {
  return `corvel-assets://localhost/${path.replace(/^\/+/, '')}`;
}
