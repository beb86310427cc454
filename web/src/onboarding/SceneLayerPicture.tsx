// One animated layer of the adoption scene. Held still, it shows a copy of the frame it was
// on, so the certificate over the scene does not compete with moving pictures.
import { useLayoutEffect, useRef, useState } from 'react';

export default function SceneLayerPicture({ src, still }: { src: string; still: boolean }) {
  const image = useRef<HTMLImageElement>(null);
  const copy = useRef<HTMLCanvasElement>(null);
  const [frozen, setFrozen] = useState(false);

  useLayoutEffect(() => {
    setFrozen(false);
    const picture = image.current;
    const target = copy.current;
    // A picture not loaded yet has no frame to hold; it keeps moving.
    if (!still || picture === null || target === null || picture.naturalWidth === 0) {
      return;
    }
    target.width = picture.naturalWidth;
    target.height = picture.naturalHeight;
    const context = target.getContext('2d');
    if (context !== null) {
      context.drawImage(picture, 0, 0);
      setFrozen(true);
    }
  }, [still]);

  return (
    <>
      <img
        ref={image}
        className="adoption-scene__layer"
        src={src}
        alt=""
        draggable={false}
        hidden={frozen}
      />
      <canvas ref={copy} className="adoption-scene__layer" aria-hidden="true" hidden={!frozen} />
    </>
  );
}
