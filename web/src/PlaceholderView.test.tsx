import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';

import { PlaceholderView } from './PlaceholderView';

describe('PlaceholderView', () => {
  it('renders an empty container', () => {
    expect(renderToStaticMarkup(<PlaceholderView />)).toBe('<div class="view"></div>');
  });
});
